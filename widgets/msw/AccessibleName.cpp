/*
 * The Windows side of AccessibleName, through the accessibility layer's dynamic annotation.
 * Annotate creates the IAccPropServices object, hands it and the control's window handle to a
 * callback, and then releases it. FromLabel sets only the name. AsLink also sets the link role and
 * the description. If the services object cannot be created, nothing is annotated and no error
 * reaches the caller.
 */
#include "AccessibleName.h"

#include <wx/control.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <windows.h>

#include <oleacc.h>

namespace {

// Windows' dynamic annotation: its accessibility layer answers with these
// properties for the control's own window, and keeps everything else it
// knows about the control.
template <class Call>
void Annotate(wxWindow* window, Call annotate) {
    IAccPropServices* services = nullptr;
    // Requires COM to be initialised on the calling thread; any failure returns before the
    // callback runs.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
        return;
    }
    // The callback runs synchronously inside this call, so lambdas may capture locals by
    // reference.
    annotate(services, static_cast<HWND>(window->GetHandle()));
    services->Release();
}

void SetText(IAccPropServices* services, HWND window, const MSAAPROPID& property,
             const wxString& text) {
    // Each property applies to the window's client object itself (OBJID_CLIENT, CHILDID_SELF), not
    // to any child element.
    services->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property, text.wc_str());
}

}  // namespace

void AccessibleName::FromLabel(wxWindow* field, wxStaticText* label) {
    const wxString name = label->GetLabel();
    Annotate(field, [&name](IAccPropServices* services, HWND window) {
        SetText(services, window, PROPID_ACC_NAME, name);
    });
}

void AccessibleName::AsLink(wxControl* link, const wxString& address) {
    const wxString name = link->GetLabelText();
    Annotate(link, [&](IAccPropServices* services, HWND window) {
        // The role is passed as a VARIANT holding a 4-byte integer, set to the standard link role
        // constant.
        VARIANT role;
        VariantInit(&role);
        role.vt = VT_I4;
        role.lVal = ROLE_SYSTEM_LINK;
        services->SetHwndProp(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, role);
        SetText(services, window, PROPID_ACC_NAME, name);
        SetText(services, window, PROPID_ACC_DESCRIPTION, address);
    });
}
