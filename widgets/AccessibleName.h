#ifndef KESTRIX_WIDGETS_ACCESSIBLENAME_H
#define KESTRIX_WIDGETS_ACCESSIBLENAME_H

class wxStaticText;
class wxWindow;

// Gives a field the text of its label as its name for screen readers. wx has
// no portable call for this; GTK text fields otherwise stay nameless.
class AccessibleName {
public:
    static void FromLabel(wxWindow* field, wxStaticText* label);
};

#endif
