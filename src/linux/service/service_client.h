// A popnote that is not root and cannot open a display hands its arguments to the socket
// service, which shows the box in the login sessions if the caller may have it shown.
#ifndef POPNOTE_SERVICE_CLIENT_H_
#define POPNOTE_SERVICE_CLIENT_H_

#include <string>
#include <vector>

#include "service/service_protocol.h"

namespace popnote {

// The service's answer to `arguments` (those after the program's name); when there is no
// service to ask, or it does not answer, an answer with exit code 1 that says so.
ParsedAnswer AskService(const std::vector<std::string>& arguments);

}  // namespace popnote

#endif  // POPNOTE_SERVICE_CLIENT_H_
