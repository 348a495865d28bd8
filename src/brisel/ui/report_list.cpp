#include "brisel/ui/report_list.hpp"

#include "brisel/ui/platform_accessibility.hpp"

#include <wx/dataview.h>

namespace brisel {

wxDataViewListCtrl* make_report_list(wxWindow& parent, const std::vector<ReportColumn>& columns, long extra_style) {
    auto* list = new wxDataViewListCtrl(&parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxDV_SINGLE | wxDV_HORIZ_RULES | extra_style);
    for (const ReportColumn& column : columns) {
        list->AppendTextColumn(wxString::FromUTF8(column.title), wxDATAVIEW_CELL_INERT, column.width, wxALIGN_LEFT,
                               wxDATAVIEW_COL_RESIZABLE);
    }
    platform_accessibility::keep_headers_out_of_tab_order(*list);
    return list;
}

void fill_rows(wxDataViewListCtrl& list, const std::vector<std::vector<std::string>>& rows) {
    list.Freeze();
    list.DeleteAllItems();
    for (const std::vector<std::string>& cells : rows) {
        wxVector<wxVariant> values;
        for (const std::string& cell : cells) values.push_back(wxVariant(wxString::FromUTF8(cell)));
        list.AppendItem(values);
    }
    list.Thaw();
}

int selected_row(const wxDataViewListCtrl& list) {
    const wxDataViewItem item = list.GetSelection();
    return item.IsOk() ? list.ItemToRow(item) : -1;
}

void select_row(wxDataViewListCtrl& list, int row) {
    if (row < 0 || row >= list.GetItemCount()) return;
    const wxDataViewItem item = list.RowToItem(row);
    list.SelectRow(static_cast<unsigned>(row));
    list.SetCurrentItem(item);
    list.EnsureVisible(item);
}

}  // namespace brisel
