// Popnote's entry point on Windows.
#include <windows.h>

#include "platform_win32.h"
#include "popup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  popnote::Win32Platform platform;
  return popnote::RunProgram(platform);
}
