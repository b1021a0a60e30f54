#include <ostream>

#include "cli/Cli.h"

namespace zib::cli {

int RunOrder(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "zibulons : cette commande n'est pas encore disponible.\n";
    return 2;
}

}  // namespace zib::cli
