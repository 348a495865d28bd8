// The texts a report list shows, row by row and column by column.
#pragma once

#include <wx/listctrl.h>

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::vector<std::string>> list_rows(const wxListCtrl& list) {
    std::vector<std::vector<std::string>> found;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            cells.push_back(list.GetItemText(row, column).utf8_string());
        }
        found.push_back(cells);
    }
    return found;
}

}  // namespace test_support
