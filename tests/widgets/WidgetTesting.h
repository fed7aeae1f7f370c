#ifndef KESTRIX_TESTS_WIDGETS_WIDGETTESTING_H
#define KESTRIX_TESTS_WIDGETS_WIDGETTESTING_H

#include "GuiDriver.h"
#include "ModalExpectations.h"

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <ostream>

inline void PrintTo(const wxColour& colour, std::ostream* out) {
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}

inline void PrintTo(const wxPoint& point, std::ostream* out) {
    *out << '(' << point.x << ", " << point.y << ')';
}

inline void PrintTo(const wxSize& size, std::ostream* out) { *out << size.x << 'x' << size.y; }

// Longer than PumpUntil's default: screen pictures, the clipboard and
// launched programs wait on the X server and on other processes.
constexpr int kWidgetTimeoutMs = 10000;

#endif
