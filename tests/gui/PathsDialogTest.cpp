#include "GuiTestSupport.h"
int main(){}
