/*
 * The GTK side of AccessibleName, through ATK. Each call takes the accessible object of the wx
 * window's GTK widget and sets its name. FromLabel also links field and label in both directions,
 * and AsLink sets the link role and the address as the description.
 */
#include "AccessibleName.h"

#include <wx/control.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

// The relations run both ways, so a screen reader can go from the field to its label and back.
void NameWidget(GtkWidget* widget, AtkObject* label, const char* name) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_name(accessible, name);
    atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, label);
    atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, accessible);
}

}  // namespace

void AccessibleName::FromLabel(wxWindow* field, wxStaticText* label) {
    auto* widget = static_cast<GtkWidget*>(field->GetHandle());
    AtkObject* labelAccessible =
        gtk_widget_get_accessible(static_cast<GtkWidget*>(label->GetHandle()));
    // The buffer holds the UTF-8 name alive across both NameWidget calls.
    const wxCharBuffer name = label->GetLabel().utf8_str();
    NameWidget(widget, labelAccessible, name.data());
    // A multi-line field is a text view inside a scrolled window: the view
    // is what a screen reader lands on.
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        // A scrolled window without a child gets only its own name.
        if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(widget))) {
            NameWidget(view, labelAccessible, name.data());
        }
    }
}

void AccessibleName::AsLink(wxControl* link, const wxString& address) {
    AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(link->GetHandle()));
    atk_object_set_role(accessible, ATK_ROLE_LINK);
    // GetLabelText returns the label without mnemonic markers, so the name read aloud is the shown
    // text.
    atk_object_set_name(accessible, link->GetLabelText().utf8_str());
    atk_object_set_description(accessible, address.utf8_str());
}
