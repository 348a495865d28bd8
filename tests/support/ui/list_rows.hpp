// The texts a list of rows shows, row by row and column by column.
#pragma once

#include <wx/dataview.h>

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::vector<std::string>> list_rows(const wxDataViewListCtrl& list) {
    std::vector<std::vector<std::string>> found;
    for (unsigned row = 0; row < static_cast<unsigned>(list.GetItemCount()); ++row) {
        std::vector<std::string> cells;
        for (unsigned column = 0; column < list.GetColumnCount(); ++column) {
            cells.push_back(list.GetTextValue(row, column).utf8_string());
        }
        found.push_back(cells);
    }
    return found;
}

}  // namespace test_support
