// Built only by the test Layers.IncludeAgainstTheLayers, as a file of the text area: the
// generation is above it, so its headers must not be found.
#include "core/generation/GenerationRun.h"
