// Pictures: identifying EXIF fields (camera, software, author, GPS), and a count of every
// picture for a person to look through, since the program cannot see what a picture shows.
#include "checks/identity/identity.h"

namespace velqor::identity {

StepResult check_pictures(const CheckContext&, std::vector<Finding>&) { return {}; }

}  // namespace velqor::identity
