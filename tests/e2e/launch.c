/* Runs a program with an exact command line, reads back the message boxes it shows,
 * closes each by pressing OK, and writes what it saw to a result file.
 *
 *   launch.exe [--utf-16] [--user-closes] PROGRAM COMMAND_LINE_FILE RESULT_FILE
 *              [SCREENSHOT_BMP]
 *
 * The command line is taken byte for byte from COMMAND_LINE_FILE. With --utf-16 the file
 * holds it as UTF-16LE text and the program is started with CreateProcessW, so that
 * Windows itself hands the program the line in the ANSI code page of the user's locale.
 * With --user-closes the boxes are left to the user: nothing is read or pressed, and the
 * launcher waits as long as the program runs. The result file holds one "key=value" line
 * per fact; texts are written as hexadecimal bytes so that any byte survives. With
 * SCREENSHOT_BMP, the first box is also saved as a picture before OK is pressed. The
 * launcher itself calls none of the functions the tests trace in Popnote (MessageBoxA,
 * MessageBeep, GetVersionExA, GetLocalTime), so a trace of them shows Popnote's own calls
 * only. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kTextBufferSize = 1 << 17, kMaxBoxes = 8 };

static DWORD child_process_id;
static HWND found_box;

static BOOL CALLBACK FindChildBox(HWND window, LPARAM unused) {
  DWORD process_id = 0;
  char class_name[16];
  (void)unused;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id != child_process_id || !IsWindowVisible(window)) return TRUE;
  if (GetClassNameA(window, class_name, sizeof class_name) == 0) return TRUE;
  if (strcmp(class_name, "#32770") != 0) return TRUE;
  found_box = window;
  return FALSE;
}

static void WriteHex(FILE* out, const char* key, const char* text, size_t length) {
  size_t i;
  fprintf(out, "%s=", key);
  for (i = 0; i < length; ++i) fprintf(out, "%02x", (unsigned char)text[i]);
  fputc('\n', out);
}

static void WriteTime(FILE* out, const char* key, const SYSTEMTIME* time) {
  fprintf(out, "%s=%04u-%02u-%02u %02u:%02u:%02u.%03u %u\n", key, time->wYear, time->wMonth,
          time->wDay, time->wHour, time->wMinute, time->wSecond, time->wMilliseconds,
          time->wDayOfWeek);
}

/* Whether the box shows an icon. Which one it is follows from the style the program
 * passed, read from the call trace: icon handles cannot be compared across processes. */
static int ShowsIcon(HWND box) {
  HWND control = GetDlgItem(box, 0x0440);
  return control != NULL && IsWindowVisible(control) &&
         SendMessageA(control, STM_GETICON, 0, 0) != 0;
}

static BOOL CALLBACK WriteButton(HWND control, LPARAM out_pointer) {
  FILE* out = (FILE*)out_pointer;
  char class_name[16];
  char label[64];
  if (GetClassNameA(control, class_name, sizeof class_name) == 0) return TRUE;
  if (strcmp(class_name, "Button") != 0 || !IsWindowVisible(control)) return TRUE;
  GetWindowTextA(control, label, sizeof label);
  fprintf(out, "button=%d ", GetDlgCtrlID(control));
  WriteHex(out, "label", label, strlen(label));
  return TRUE;
}

static void WriteBox(FILE* out, HWND box, int number, char* text) {
  int length;
  fprintf(out, "box=%d\n", number);
  length = GetWindowTextA(box, text, kTextBufferSize);
  WriteHex(out, "caption", text, (size_t)length);
  length = (int)GetDlgItemTextA(box, 0xFFFF, text, kTextBufferSize);
  WriteHex(out, "text", text, (size_t)length);
  fprintf(out, "icon=%d\n", ShowsIcon(box));
  EnumChildWindows(box, WriteButton, (LPARAM)out);
  fprintf(out, "topmost_ex_style=%d\n", (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
}

/* Saves what the screen shows of `window` as a 24-bit BMP file. */
static void SaveScreenshot(HWND window, const char* path) {
  RECT rect;
  BITMAPINFO info;
  BITMAPFILEHEADER file_header;
  void* bits = NULL;
  HDC screen, memory;
  HBITMAP bitmap;
  HGDIOBJ previous;
  DWORD image_size;
  FILE* out;
  int width, height;

  GetWindowRect(window, &rect);
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  screen = GetDC(NULL);
  memory = CreateCompatibleDC(screen);
  bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();

  image_size = (DWORD)(((width * 3 + 3) & ~3) * height);
  memset(&file_header, 0, sizeof file_header);
  file_header.bfType = 0x4D42; /* "BM" */
  file_header.bfOffBits = sizeof file_header + sizeof info.bmiHeader;
  file_header.bfSize = file_header.bfOffBits + image_size;
  out = fopen(path, "wb");
  if (out != NULL) {
    fwrite(&file_header, sizeof file_header, 1, out);
    fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    fwrite(bits, 1, image_size, out);
    fclose(out);
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
}

/* The local time, read without GetLocalTime so that traces of it are Popnote's alone. */
static void ReadLocalTime(SYSTEMTIME* time) {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, time);
}

/* The file's bytes, followed by enough zero bytes to end them as a byte string and as a
 * UTF-16 string. */
static char* ReadWholeFile(const char* path) {
  FILE* in = fopen(path, "rb");
  char* content;
  long size;
  if (in == NULL) return NULL;
  fseek(in, 0, SEEK_END);
  size = ftell(in);
  fseek(in, 0, SEEK_SET);
  content = calloc((size_t)size + 2 * sizeof(WCHAR), 1);
  if (content != NULL && fread(content, 1, (size_t)size, in) != (size_t)size) {
    free(content);
    content = NULL;
  }
  fclose(in);
  return content;
}

/* Starts `program` with `command_line`, which is UTF-16 text when `utf16` is set. */
static BOOL StartProgram(const char* program, char* command_line, int utf16,
                         PROCESS_INFORMATION* process) {
  STARTUPINFOA startup;
  STARTUPINFOW startup_w;
  WCHAR program_w[MAX_PATH];
  if (utf16) {
    if (MultiByteToWideChar(CP_ACP, 0, program, -1, program_w, MAX_PATH) == 0) return FALSE;
    memset(&startup_w, 0, sizeof startup_w);
    startup_w.cb = sizeof startup_w;
    return CreateProcessW(program_w, (WCHAR*)command_line, NULL, NULL, FALSE, 0, NULL, NULL,
                          &startup_w, process);
  }
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  return CreateProcessA(program, command_line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, process);
}

/* Reads each box the program shows and presses OK on it, until the program ends or its
 * time is up; the first box is saved to `screenshot` unless that is NULL. */
static int CloseBoxes(HANDLE process, FILE* out, const char* screenshot) {
  const DWORD kTimeoutMs = 600000;
  DWORD waited_ms = 0;
  HWND boxes[kMaxBoxes];
  int box_count = 0;
  char* text = malloc(kTextBufferSize);
  if (text == NULL) return 0;
  while (WaitForSingleObject(process, 50) == WAIT_TIMEOUT) {
    waited_ms += 50;
    if (waited_ms > kTimeoutMs) {
      fprintf(out, "timeout=1\n");
      TerminateProcess(process, 99);
      break;
    }
    found_box = NULL;
    EnumWindows(FindChildBox, 0);
    if (found_box == NULL) continue;
    if (box_count > 0 && boxes[box_count - 1] == found_box) continue;
    /* Give the box time to finish setting itself up before it is read. */
    Sleep(150);
    if (box_count < kMaxBoxes) boxes[box_count] = found_box;
    WriteBox(out, found_box, box_count, text);
    if (screenshot != NULL && box_count == 0) SaveScreenshot(found_box, screenshot);
    ++box_count;
    PostMessageA(found_box, WM_COMMAND, IDOK, 0);
  }
  free(text);
  return box_count;
}

int main(int argc, char** argv) {
  PROCESS_INFORMATION process;
  SYSTEMTIME started, ended;
  DWORD exit_code = 0;
  int utf16 = 0, user_closes = 0;
  char* command_line;
  FILE* out;

  for (; argc > 1 && strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    if (strcmp(argv[1], "--utf-16") == 0) {
      utf16 = 1;
    } else if (strcmp(argv[1], "--user-closes") == 0) {
      user_closes = 1;
    } else {
      return 2;
    }
  }
  if (argc != 4 && argc != 5) return 2;
  command_line = ReadWholeFile(argv[2]);
  out = fopen(argv[3], "wb");
  if (command_line == NULL || out == NULL) return 2;

  ReadLocalTime(&started);
  if (!StartProgram(argv[1], command_line, utf16, &process)) {
    fprintf(out, "create_process_error=%lu\n", GetLastError());
    fclose(out);
    return 3;
  }
  child_process_id = process.dwProcessId;
  if (user_closes) {
    WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    fprintf(out, "boxes=%d\n", CloseBoxes(process.hProcess, out, argc == 5 ? argv[4] : NULL));
  }
  ReadLocalTime(&ended);
  GetExitCodeProcess(process.hProcess, &exit_code);
  fprintf(out, "exit_code=%lu\n", exit_code);
  WriteTime(out, "started", &started);
  WriteTime(out, "ended", &ended);
  fclose(out);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
