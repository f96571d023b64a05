// The service behind popnote.socket: it runs as root and delivers the box of a caller
// that cannot show its own (a UPS daemon's hook running as `nut`, say) to the login
// sessions, if the caller is root or a member of the group popnote.
#ifndef POPNOTE_SOCKET_SERVICE_H_
#define POPNOTE_SOCKET_SERVICE_H_

namespace popnote {

// Serves the socket that systemd's socket activation hands over: the listening socket
// itself, as popnote.socket does (ServeListeningSocket), or one connection, as
// systemd-socket-activate --accept does (ServeConnection). Returns the exit code.
int ServeSocket(int socket);

// Serves the connections that come in on `listening`, each in a process of its own, so that
// no caller waits for another, but no more than 16 at once: the others wait in the
// socket's queue. Ends once every connection's process has ended and no new connection has
// come for two seconds; the socket starts the service again for the next.
int ServeListeningSocket(int listening);

// Serves the one connection `connection`: reads the caller's credentials from the socket, checks
// them, reads the request, delivers and answers. It ends then, unless some box could not leave the
// service's own unit (where systemd is not the init, none can): then it waits until those
// boxes are closed, so that the service lasts as long as they do. Who asked and how it
// went go to standard error, the journal. Returns the service's exit code.
int ServeConnection(int connection);

}  // namespace popnote

#endif  // POPNOTE_SOCKET_SERVICE_H_
