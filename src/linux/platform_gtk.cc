#include "platform_gtk.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "argument_line.h"
#include "failed_allocation.h"
#include "line_ends.h"
#include "utf8_stepping.h"

namespace popnote {
namespace {

// There is no Windows version to ask for on Linux: the query fails, as it does on a
// system that cannot answer it.
constexpr uint32_t kNoPlatformId = 0;
// The pictures made from the POSIX locale hold no era letters, so no language rule of
// the core applies to them: the locale reads as the neutral one.
constexpr uint32_t kNeutralLocale = 0;

constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kTopmost = 0x00040000;  // MB_TOPMOST: the popup has it, the failure report not

// The kind of message for the style's icon group, with the icon that shows it.
struct MessageKind {
  GtkMessageType type;
  const char* icon_name;  // null for no icon
};

MessageKind KindOf(uint32_t style) {
  switch (style & kIconMask) {
    case 0x10:
      return {GTK_MESSAGE_ERROR, "dialog-error"};
    case 0x20:
      return {GTK_MESSAGE_QUESTION, "dialog-question"};
    case 0x30:
      return {GTK_MESSAGE_WARNING, "dialog-warning"};
    case 0x40:
      return {GTK_MESSAGE_INFO, "dialog-information"};
    default:
      return {GTK_MESSAGE_OTHER, nullptr};
  }
}

// A message dialog names its kind but shows no icon unless it is given one; the call
// that gives it one is marked deprecated, yet it is the dialog's own place for it.
void ShowIcon(GtkWidget* dialog, const char* icon_name) {
  if (icon_name == nullptr) return;
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
}

// A monitoring service started without a desktop keeps its standard error in its log:
// there the message is not lost. The first line says why it is there.
void WriteBoxToStandardError(const char* text) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* reason = wayland != nullptr && *wayland != '\0'
                           ? "cannot open an X display, and popnote needs X11 or XWayland"
                           : "cannot open the X display";
  std::fprintf(stderr, "popnote: %s, so the message cannot be shown\n%s\n", reason, text);
}

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

GtkPlatform::GtkPlatform(int argument_count, const char* const* arguments)
    : argument_count_(argument_count), arguments_(arguments) {}

const char* GtkPlatform::CommandLine() {
  if (!command_line_) command_line_ = CommandLineFromArguments(argument_count_, arguments_);
  return command_line_->c_str();
}

const char* GtkPlatform::NextChar(const char* position) { return NextUtf8Char(position); }

uint32_t GtkPlatform::PlatformId() { return kNoPlatformId; }

LocalTime GtkPlatform::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return LocalTime{
      static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
      static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
      static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
      static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

uint32_t GtkPlatform::LocaleId() { return kNeutralLocale; }

std::optional<std::string> GtkPlatform::LocaleInfo(LocaleItem item, size_t buffer_size) {
  if (!locale_items_) locale_items_ = MapLocaleItems(ReadPosixTimeLocale());
  return ReadLocaleItem(*locale_items_, item, buffer_size);
}

// The Gregorian calendar is the only one, so there are no era texts to give.
std::optional<std::string> GtkPlatform::EraText(const LocalTime&, const char*) {
  return std::nullopt;
}

bool GtkPlatform::OpenDisplay() {
  if (!display_open_) {
    // Keeping a window above the others is an X window manager's service; Wayland has no
    // such request.
    gdk_set_allowed_backends("x11");
    display_open_ = gtk_init_check(nullptr, nullptr);
  }
  return *display_open_;
}

// Without a display there is no bell to ring; the box that follows says why.
void GtkPlatform::Beep() {
  if (!OpenDisplay()) return;
  GdkDisplay* display = gdk_display_get_default();
  gdk_display_beep(display);
  gdk_display_flush(display);
}

void GtkPlatform::ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  // GTK takes UTF-8 only: a byte that starts no character shows as a replacement mark.
  gchar* valid_text = g_utf8_make_valid(text, -1);
  UseLinuxLineEnds(valid_text);
  if (!OpenDisplay()) {
    WriteBoxToStandardError(valid_text);
    g_free(valid_text);
    box_went_to_standard_error_ = true;
    return;
  }
  // The text goes in as an argument of "%s", so it is shown as written, never as markup.
  const MessageKind kind = KindOf(style);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind.type, GTK_BUTTONS_OK,
                                             "%s", valid_text);
  g_free(valid_text);
  ShowIcon(dialog, kind.icon_name);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), (style & kTopmost) != 0);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Lets the display take the window down before the program goes on or ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

FailureOrigin GtkPlatform::OriginOfFailure() {
  FailureOrigin origin = {};
  const void* caller = FailedAllocationCaller();
  Dl_info module = {};
  if (caller != nullptr && dladdr(caller, &module) != 0 && module.dli_fname != nullptr) {
    g_strlcpy(origin.module_path, FileNamePart(module.dli_fname), sizeof origin.module_path);
    origin.offset = static_cast<uint32_t>(static_cast<const char*>(caller) -
                                          static_cast<const char*>(module.dli_fbase));
    return origin;
  }
  char path[sizeof origin.module_path] = {};
  if (readlink("/proc/self/exe", path, sizeof path - 1) > 0) {
    g_strlcpy(origin.module_path, FileNamePart(path), sizeof origin.module_path);
  }
  return origin;
}

}  // namespace popnote
