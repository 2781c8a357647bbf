// The inside of the host display: what its sources (video, window, events, keys, clock,
// capture) share, and the few hooks the display tests reach it through. Video memory and
// the DAC are the hosted ports' (platform/hosted/video.h), whose display hooks these
// sources define. The scaling has a header of its own (scaler.h), free of SDL.
//
// Environment:
//   VGA_CAPTURE=FILE  append one line per display event to FILE (see capture.cpp).
//   VGA_KEYS=T1,T2..  inject one key into the key queue at each of these times, in
//                     milliseconds since the program started; for unattended runs. T is
//                     Space, T:KEY the key KEY: a character, or space, enter, esc, left,
//                     right, up, down, f11. The keys are queued wherever events are handled
//                     (the clock and the key read).
#ifndef PLATFORM_HOST_DISPLAY_H
#define PLATFORM_HOST_DISPLAY_H

#include <SDL.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/hosted/video.h"

namespace sdlport {

// ---- capture.cpp

// Milliseconds on a steady clock since the program started.
uint64_t MillisSinceStart();

// (The capture's lines are hosted::Capture's, written only when VGA_CAPTURE names a file;
// the clock's note of work done is hosted::NoteWorkDone, in clock.cpp.)

// ---- video.cpp: the modes and pictures in the window

// The colour of each DAC register as the window shows it (ARGB8888).
const uint32_t* ColourTable();

// ---- help.cpp

// The "Environment:" section of --help: the variables these services read.
const char* EnvironmentHelp();

// ---- screenshot.cpp

// Writes picture (64,000 bytes) with the DAC's colours as shotNNNN.png in the current
// folder, never over an existing file, and names it on stderr. Its name, or empty after
// a line on stderr saying why not.
std::string SaveScreenshot(const uint8_t* picture, const uint8_t* dac);

// ---- window.cpp: the window and the picture in it

// Opens the window; on failure returns false with the reason in error.
bool OpenWindow(std::string* error);
void CloseWindow();
bool WindowOpen();
SDL_Window* Window();

// The picture to show: 64,000 bytes of video memory through the colour table.
void SetPicture(const uint8_t* picture, const uint32_t* colours);
// Puts the picture on the screen. all: the whole window, as after a window event;
// otherwise, on the window surface, only the rows that changed since the last time.
void Present(bool all);
void PresentLater();      // at the end of the events being handled
void PresentIfPending();  // a whole presentation when one was asked for
void SurfaceReplaced();   // the window surface may be new: the next drawing is whole
void RenderDeviceReset();
void ToggleFullscreen();  // Alt+Enter, and flicview's keys for it

// Draws the last picture as a presentation would and reads the window back (ARGB8888,
// rows top first). False without a window or when the renderer cannot read.
bool ReadOutput(std::vector<uint32_t>* pixels, int* width, int* height);

// ---- events.cpp

// Handles every pending window event, first waiting up to timeoutMs for one (0: no wait;
// the wait ends early at the next scheduled key), and queues scheduled keys that are due.
// Without a window only the scheduled keys are looked at. A close request ends the program.
void HandleEvents(int timeoutMs);

// ---- keys.cpp

// Keys waiting at most: the BIOS ring of 16 words always keeps one free. Keys arriving
// while it is full are dropped.
constexpr int KeyQueueSize = 15;

// Queues a key: its character, or 0 and its scan code for a key without one.
void QueueKey(uint8_t ascii, uint8_t scan);
bool KeyWaiting();
void DiscardKeys();

// The window's keyboard events (Alt+Enter is taken by the display before these).
void KeyDown(const SDL_KeyboardEvent& key);
void TextInput(const char* utf8);

// Queues the VGA_KEYS keys whose time has come; milliseconds until the next one, or -1.
void QueueScheduledKeys();
int64_t MillisToScheduledKey();

}  // namespace sdlport

#endif
