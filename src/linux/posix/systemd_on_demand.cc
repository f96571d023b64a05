// libsystemd, loaded when popnote first calls into it rather than when it starts. Only
// root's work calls it: the socket service, the login sessions and the dialogs' scopes. A
// user's popnote on a desktop, which starts the dialog program at once, and a caller of the
// service, which only talks to a socket, are spared loading it and the six libraries it
// loads in turn, which took longer than the rest of their start-up together.
//
// Each function of libsystemd that popnote calls is defined here under its own name, so
// that the code calls it as ever, declared by libsystemd's own headers; its first call
// loads the library and looks the function up. Should either fail, the call fails as
// libsystemd's calls fail: with -ENOSYS, or with nothing to give back.
#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include <cerrno>
#include <cstdarg>

namespace {

void* Library() {
  static void* const library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <typename Function>
Function* LookUp(const char* name) {
  void* const library = Library();
  return library != nullptr ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

}  // namespace

// Defines libsystemd's function `name`, which gives back `failed` when it cannot be had.
#define POPNOTE_ON_DEMAND(result, name, failed, parameters, arguments) \
  result name parameters {                                             \
    static decltype(name)* const real = LookUp<decltype(name)>(#name); \
    return real != nullptr ? real arguments : failed;                  \
  }

// sd-daemon: the socket service's socket.
POPNOTE_ON_DEMAND(int, sd_listen_fds, -ENOSYS, (int unset_environment), (unset_environment))
POPNOTE_ON_DEMAND(int, sd_is_socket, -ENOSYS, (int fd, int family, int type, int listening),
                  (fd, family, type, listening))

// sd-login: the login sessions and the processes in them.
POPNOTE_ON_DEMAND(int, sd_get_sessions, -ENOSYS, (char*** sessions), (sessions))
POPNOTE_ON_DEMAND(int, sd_session_get_uid, -ENOSYS, (const char* session, uid_t* uid),
                  (session, uid))
POPNOTE_ON_DEMAND(int, sd_session_get_type, -ENOSYS, (const char* session, char** type),
                  (session, type))
POPNOTE_ON_DEMAND(int, sd_session_get_class, -ENOSYS, (const char* session, char** clazz),
                  (session, clazz))
POPNOTE_ON_DEMAND(int, sd_session_get_state, -ENOSYS, (const char* session, char** state),
                  (session, state))
POPNOTE_ON_DEMAND(int, sd_session_get_display, -ENOSYS, (const char* session, char** display),
                  (session, display))
POPNOTE_ON_DEMAND(int, sd_session_get_tty, -ENOSYS, (const char* session, char** tty),
                  (session, tty))
POPNOTE_ON_DEMAND(int, sd_session_get_seat, -ENOSYS, (const char* session, char** seat),
                  (session, seat))
POPNOTE_ON_DEMAND(int, sd_session_is_remote, -ENOSYS, (const char* session), (session))
POPNOTE_ON_DEMAND(int, sd_pid_get_session, -ENOSYS, (pid_t pid, char** session), (pid, session))

// sd-bus: a user's systemd manager, and the system's.
POPNOTE_ON_DEMAND(int, sd_bus_new, -ENOSYS, (sd_bus * *bus), (bus))
POPNOTE_ON_DEMAND(int, sd_bus_set_address, -ENOSYS, (sd_bus * bus, const char* address),
                  (bus, address))
POPNOTE_ON_DEMAND(int, sd_bus_set_bus_client, -ENOSYS, (sd_bus * bus, int b), (bus, b))
POPNOTE_ON_DEMAND(int, sd_bus_set_method_call_timeout, -ENOSYS, (sd_bus * bus, uint64_t usec),
                  (bus, usec))
POPNOTE_ON_DEMAND(int, sd_bus_start, -ENOSYS, (sd_bus * bus), (bus))
POPNOTE_ON_DEMAND(sd_bus*, sd_bus_unref, nullptr, (sd_bus * bus), (bus))
POPNOTE_ON_DEMAND(sd_bus*, sd_bus_flush_close_unref, nullptr, (sd_bus * bus), (bus))
POPNOTE_ON_DEMAND(int, sd_bus_get_fd, -ENOSYS, (sd_bus * bus), (bus))
POPNOTE_ON_DEMAND(int, sd_bus_get_events, -ENOSYS, (sd_bus * bus), (bus))
POPNOTE_ON_DEMAND(int, sd_bus_process, -ENOSYS, (sd_bus * bus, sd_bus_message** r), (bus, r))
POPNOTE_ON_DEMAND(int, sd_bus_call, -ENOSYS,
                  (sd_bus * bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                   sd_bus_message** reply),
                  (bus, m, usec, ret_error, reply))
POPNOTE_ON_DEMAND(int, sd_bus_call_async, -ENOSYS,
                  (sd_bus * bus, sd_bus_slot** slot, sd_bus_message* m,
                   sd_bus_message_handler_t callback, void* userdata, uint64_t usec),
                  (bus, slot, m, callback, userdata, usec))
POPNOTE_ON_DEMAND(sd_bus_slot*, sd_bus_slot_unref, nullptr, (sd_bus_slot * slot), (slot))
POPNOTE_ON_DEMAND(int, sd_bus_message_new_method_call, -ENOSYS,
                  (sd_bus * bus, sd_bus_message** m, const char* destination, const char* path,
                   const char* interface, const char* member),
                  (bus, m, destination, path, interface, member))
POPNOTE_ON_DEMAND(sd_bus_message*, sd_bus_message_unref, nullptr, (sd_bus_message * m), (m))
POPNOTE_ON_DEMAND(int, sd_bus_message_set_auto_start, -ENOSYS, (sd_bus_message * m, int b), (m, b))
POPNOTE_ON_DEMAND(int, sd_bus_message_appendv, -ENOSYS,
                  (sd_bus_message * m, const char* types, va_list ap), (m, types, ap))
POPNOTE_ON_DEMAND(int, sd_bus_message_open_container, -ENOSYS,
                  (sd_bus_message * m, char type, const char* contents), (m, type, contents))
POPNOTE_ON_DEMAND(int, sd_bus_message_close_container, -ENOSYS, (sd_bus_message * m), (m))
POPNOTE_ON_DEMAND(int, sd_bus_message_enter_container, -ENOSYS,
                  (sd_bus_message * m, char type, const char* contents), (m, type, contents))
POPNOTE_ON_DEMAND(int, sd_bus_message_read_strv, -ENOSYS, (sd_bus_message * m, char*** l), (m, l))
POPNOTE_ON_DEMAND(const sd_bus_error*, sd_bus_message_get_error, nullptr, (sd_bus_message * m), (m))

// The one with a list of arguments of its own, handed on as a va_list.
int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
  va_list arguments;
  va_start(arguments, types);
  const int result = sd_bus_message_appendv(m, types, arguments);
  va_end(arguments);
  return result;
}
