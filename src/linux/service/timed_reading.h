// What the socket service and its callers read from each other, each read within a time
// limit on the whole of it: the other end may send nothing, stop half-way or trickle its
// bytes, and nobody waits on it for longer than the limit.
#ifndef POPNOTE_TIMED_READING_H_
#define POPNOTE_TIMED_READING_H_

#include <string>

#include "posix/clock.h"
#include "service/service_protocol.h"

namespace popnote {

// The service's read of a caller's request on `connection`, until it is whole or cannot
// be; malformed ("did not come in time") when it is not whole 10 seconds after the start.
ParsedRequest ReadRequest(int connection, Clock& clock);

// The caller's read of the service's answer line on `connection`, up to its line end, not
// the end of the connection (systemd may keep a copy of the connection open as long as the
// service runs). Empty when it is not whole a minute after the start, or is too long; what
// came when the connection ends first.
std::string ReadAnswerLine(int connection, Clock& clock);

}  // namespace popnote

#endif  // POPNOTE_TIMED_READING_H_
