#pragma once
// Dialogs that stay open while the program goes on, and labels whose text
// changes and painting a procedure takes over.
//
// A thread other than the GUI thread never touches a widget: it hands its work
// to CallOnGuiThread (window.h).
#include "platform/ui/window.h"

#include <functional>
#include <string>
#include <string_view>

struct DialogTemplate;

// A dialog from a template that does not wait for an answer: its procedure
// gets Init, then Command messages (the close box and Escape send
// kIdCancelButton) while the caller goes on. Shown without taking the
// activation or the keyboard focus from the window that has them. Owned by
// owner when given (kept above it). Null when no dialog can be made. GUI thread.
WindowHandle CreateModelessDialog(const DialogTemplate &dialog, WindowHandle owner, WindowProc proc);
// The dialog and its controls are gone after this; GUI thread.
void DestroyModelessDialog(WindowHandle dialog);

// Procedures that take over a label (a Static control): its text changes and
// its painting. The layer's own procedure shows the text as the label does.
struct LabelPainter; // only valid during a Paint message
enum class LabelEvent { SetText, Paint };
struct LabelMessage {
    LabelEvent kind = LabelEvent::SetText;
    std::string text;             // SetText: the new text
    intptr_t extra = 0;           // SetText: a value the sender passes along
    LabelPainter *painter = nullptr; // Paint
};
using LabelProc = intptr_t (*)(WindowHandle label, const LabelMessage &message);

// Puts proc in front of the label's procedure; returns the one it replaces
// (null: the layer's own). Restore by subclassing again with the returned one.
LabelProc SubclassLabel(WindowHandle label, LabelProc proc);
// Passes a message on to a previous procedure (null: the layer's own).
intptr_t CallLabelProc(LabelProc previous, WindowHandle label, const LabelMessage &message);
// A text change through the label's procedures, with a value for them.
void SendLabelText(WindowHandle label, std::string_view text, intptr_t extra = 0);
// Paints the label at once, without erasing its background first.
void RepaintLabelNow(WindowHandle label);

// Drawing during a Paint message, in the label's client pixels.
enum class StockBrush { White, LightGray };
void FillWithBrush(LabelPainter &painter, const Rect &rect, StockBrush brush);
// The text in one line, centred both ways in rect, on a transparent background.
void DrawCentredText(LabelPainter &painter, const Rect &rect, std::string_view text);

// The toolkit's beep.
void Beep();

// Tests: one pixel of the window as the screen shows it.
Color PixelOf(WindowHandle window, Point at);
