// The program's lists of rows and columns. Each is a wxDataViewListCtrl,
// which on GTK is a native GtkTreeView: a screen reader finds a table with
// its rows, columns, cells and the selected row, and hears each row as the
// arrow keys move to it. wxListCtrl in report view is drawn by wxWidgets
// itself on GTK and shows a screen reader an unnamed panel with no rows, so
// no window uses it (docs/accessibility-on-linux.md).
#pragma once

#include <string>
#include <utility>
#include <vector>

class wxDataViewListCtrl;
class wxWindow;

namespace brisel {

struct ReportColumn {
    const char* title;
    int width;
};

// A list with one selectable row at a time and the given text columns; the
// cells are read only (Enter and a double click activate the row).
wxDataViewListCtrl* make_report_list(wxWindow& parent, const std::vector<ReportColumn>& columns, long extra_style = 0);

// Replaces every row, its redrawing suspended meanwhile; each row holds one
// text per column.
void fill_rows(wxDataViewListCtrl& list, const std::vector<std::vector<std::string>>& rows);

// The selected row, -1 when none.
int selected_row(const wxDataViewListCtrl& list);

// Selects the row, makes it the current row and scrolls it into view;
// nothing for a row outside the list. Whether the toolkit reports it as a
// selection event is its own business: callers act on the new row themselves.
void select_row(wxDataViewListCtrl& list, int row);

}  // namespace brisel
