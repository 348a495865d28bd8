// What the two catalogue windows share in their look: a list of catalogue
// rows beside the selected row's details in a splitter, each named by the
// label above it, and buttons read by their labels with window names of
// their own.
#pragma once

#include "brisel/ui/report_list.hpp"

#include <string>
#include <utility>
#include <vector>

class wxButton;
class wxDataViewListCtrl;
class wxSplitterWindow;
class wxTextCtrl;
class wxWindow;

namespace brisel {

struct CataloguePanesLayout {
    std::string splitter_name;
    std::string results_label;  // also the list's accessible name
    std::string results_pane_name;
    std::vector<ReportColumn> columns;
    std::string details_label;
    std::string details_pane_name;
    int sash_position = 0;
    int minimum_pane_size = 0;
};

struct CataloguePanes {
    wxSplitterWindow* splitter;
    wxDataViewListCtrl* results;  // one selected row at the most
    wxTextCtrl* details;  // read-only, lines not wrapped
};

// The splitter (redrawn live while its sash moves) as a child of `parent`,
// the list on the left and the details on the right.
CataloguePanes _catalogue_panes(wxWindow& parent, const CataloguePanesLayout& layout);

wxButton* _named_button(wxWindow& parent, const char* label, const char* name, int id = -1);

}  // namespace brisel
