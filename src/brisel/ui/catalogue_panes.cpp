#include "brisel/ui/catalogue_panes.hpp"

#include "brisel/ui/dialog_building.hpp"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

namespace brisel {

CataloguePanes _catalogue_panes(wxWindow& parent, const CataloguePanesLayout& layout) {
    auto* splitter = new wxSplitterWindow(&parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    splitter->SetName(wxString::FromUTF8(layout.splitter_name));
    wxDataViewListCtrl* results = make_report_list(*splitter, layout.columns);
    // The pane names each control after its label.
    auto* results_pane = _labelled_pane(*splitter, layout.results_label, *results, layout.results_pane_name);
    auto* details = new wxTextCtrl(splitter, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_DONTWRAP);
    auto* details_pane = _labelled_pane(*splitter, layout.details_label, *details, layout.details_pane_name);
    splitter->SetMinimumPaneSize(layout.minimum_pane_size);
    splitter->SplitVertically(results_pane, details_pane, layout.sash_position);
    return {splitter, results, details};
}

wxButton* _named_button(wxWindow& parent, const char* label, const char* name, int id) {
    auto* button = new wxButton(&parent, id, label);
    button->SetName(name);
    return button;
}

}  // namespace brisel
