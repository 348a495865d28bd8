#include "notation/braille_layout.hpp"

#include "notation/braille_literary.hpp"

#include <algorithm>
#include <utility>

namespace notation::braille {

namespace {

constexpr char32_t separator_cell = dots("3");

Sign hyphen_sign() { return {Cells(1, dots("5")), "music hyphen: the measure goes on in the next line"}; }

// The cells a sign adds at the end of a line, with the ⠄ that the sign before
// it may then need.
bool separated(const Line& line, const std::vector<Sign>& signs) {
    return !line.empty() && !signs.empty() && needs_separator(line.back(), signs.front());
}

std::size_t joined_width(const Line& line, const std::vector<Sign>& signs) {
    return width_of(signs) + (separated(line, signs) ? 1 : 0);
}

void join(Line& line, const std::vector<Sign>& signs) {
    if (separated(line, signs)) line.back().cells += separator_cell;
    line.insert(line.end(), signs.begin(), signs.end());
}

struct Rendered {
    std::vector<Sign> signs;
    bool pending = false;  // a line start's octave mark is still to be written
};

// Units as written one after another; `pending` says the first note must take
// an octave mark. The first unit's blank is dropped (a line or measure start).
Rendered render(std::vector<Unit>::const_iterator begin, std::vector<Unit>::const_iterator end, bool pending) {
    Rendered result;
    for (auto unit = begin; unit != end; ++unit) {
        if (unit != begin) join(result.signs, space_signs(*unit));
        const std::vector<Sign>& signs = pending ? unit->first_signs : unit->signs;
        join(result.signs, signs);
        if (unit->has_note) pending = false;
    }
    result.pending = pending;
    return result;
}

// Lines filled from left to right, each new line opening with a fixed start
// (two blanks, or a hand sign).
class Flow {
public:
    Flow(std::size_t width, Line continuation) : width_(width), continuation_(std::move(continuation)) {}

    void begin_line(const Line& opening) {
        if (started_) done_.push_back(std::move(line_));
        line_ = opening;
        started_ = true;
        music_ = false;
        pending_ = true;
    }

    bool has_music() const { return music_; }
    bool pending() const { return pending_; }
    std::size_t used() const { return width_of(line_); }
    std::size_t fit(const std::vector<Sign>& signs) const { return joined_width(line_, signs); }

    void append(const Rendered& rendered) {
        join(line_, rendered.signs);
        pending_ = rendered.pending;
        music_ = true;
    }

    // Places units from the current position on, ending lines between units
    // where the next would not fit.
    void place(const std::vector<Unit>& units) {
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < units.size(); ++i)
            if (i == 0 || units[i].break_before) starts.push_back(i);
        starts.push_back(units.size());
        for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
            const auto begin = units.begin() + static_cast<std::ptrdiff_t>(starts[c]);
            const auto end = units.begin() + static_cast<std::ptrdiff_t>(starts[c + 1]);
            const bool more = c + 2 < starts.size();
            // Room for the hyphen in case the line ends after this chunk.
            const std::size_t reserve = more && units[starts[c + 1]].hyphen ? 1 : 0;
            Rendered rendered = render_chunk(begin, end);
            if (used() + fit(rendered.signs) + reserve <= width_) {
                append(rendered);
                continue;
            }
            if (music_) {
                if (begin->hyphen) line_.push_back(hyphen_sign());
                begin_line(continuation_);
                rendered = render_chunk(begin, end);
            }
            if (used() + fit(rendered.signs) + reserve <= width_) {
                append(rendered);
                continue;
            }
            split(rendered, reserve);
        }
    }

    std::vector<Line> take() {
        if (started_) done_.push_back(std::move(line_));
        started_ = false;
        return std::move(done_);
    }

private:
    Rendered render_chunk(std::vector<Unit>::const_iterator begin, std::vector<Unit>::const_iterator end) const {
        Rendered rendered = render(begin, end, pending_);
        // A spaced unit keeps its blank when it follows music on the line.
        if (music_) {
            const std::vector<Sign> space = space_signs(*begin);
            rendered.signs.insert(rendered.signs.begin(), space.begin(), space.end());
        }
        return rendered;
    }

    // A chunk wider than a whole line (only with very narrow lines): its cells
    // are cut wherever the line is full, each piece but the last followed by
    // the hyphen.
    void split(const Rendered& rendered, std::size_t reserve) {
        for (const Sign& sign : rendered.signs) {
            Cells left = sign.cells;
            bool first_piece = true;
            while (!left.empty()) {
                const std::size_t room = width_ > used() ? width_ - used() : 0;
                if (left.size() + reserve <= room || (left.size() <= room && &sign != &rendered.signs.back())) {
                    line_.push_back({left, first_piece ? sign.meaning : std::string(), sign.separate});
                    music_ = true;
                    break;
                }
                if (room >= 2) {
                    line_.push_back({left.substr(0, room - 1), first_piece ? sign.meaning : std::string()});
                    line_.push_back(hyphen_sign());
                    left.erase(0, room - 1);
                    first_piece = false;
                }
                begin_line(continuation_);
            }
        }
        pending_ = false;
        music_ = true;
    }

    std::size_t width_;
    Line continuation_;
    std::vector<Line> done_;
    Line line_;
    bool started_ = false;
    bool music_ = false;
    bool pending_ = true;
};

Line number_opening(int number, bool number_sign, std::size_t width) {
    const Cells digits = number_sign ? numeral(static_cast<std::uint64_t>(std::max(number, 0)))
                                     : upper_digits(static_cast<std::uint64_t>(std::max(number, 0)));
    // A number so long that it leaves no room for music is left out.
    if (digits.size() + 1 + 4 > width) return {};
    return {{digits, "measure " + std::to_string(number)}, blank_sign()};
}

void pad_to(Line& line, std::size_t column) {
    const std::size_t used = width_of(line);
    if (used < column) line.push_back(blank_sign(column - used));
}

}  // namespace

Sign blank_sign(std::size_t count) { return {Cells(count, blank_cell), ""}; }

std::vector<Sign> space_signs(const Unit& unit) {
    if (!unit.space_before) return {};
    if (!unit.hyphen_before_space) return {blank_sign()};
    return {{Cells(1, dots("5")), "music hyphen: the measure goes on after the blank"}, blank_sign()};
}

std::vector<Line> lay_out_line_by_line(const std::vector<MeasureBlock>& blocks, const LayoutOptions& options) {
    Flow flow(options.width, {blank_sign(2)});
    bool first = true;
    for (const MeasureBlock& block : blocks) {
        if (block.units.empty()) continue;
        if (flow.has_music()) {
            const Rendered rendered = render(block.units.begin(), block.units.end(), flow.pending());
            if (flow.used() + 1 + flow.fit(rendered.signs) <= options.width) {
                flow.append(Rendered{{blank_sign()}, flow.pending()});
                flow.append(rendered);
                continue;
            }
        }
        flow.begin_line(first && !options.number_first ? Line() : number_opening(block.number, true, options.width));
        flow.place(block.units);
        first = false;
    }
    return flow.take();
}

std::vector<Line> lay_out_bar_over_bar(const std::vector<std::vector<MeasureBlock>>& columns,
                                       const std::vector<Sign>& openings, const LayoutOptions& options) {
    const std::size_t staves = openings.size();
    const std::size_t width = options.width;
    std::vector<Line> lines;
    bool first_parallel = true;
    const auto content = [&](std::size_t column, std::size_t staff) {
        const std::vector<Unit>& units = columns[column][staff].units;
        return render(units.begin(), units.end(), true).signs;
    };
    for (std::size_t m = 0; m < columns.size();) {
        const Line number = first_parallel && !options.number_first
                                ? Line()
                                : number_opening(columns[m].front().number, false, width);
        const std::size_t number_width = width_of(number);
        // The parallel's first column: number (or as many blanks), opening, music.
        std::vector<Line> parallel(staves);
        std::size_t column_end = 0;
        for (std::size_t s = 0; s < staves; ++s) {
            parallel[s] = s == 0 ? number : (number_width > 0 ? Line{blank_sign(number_width)} : Line());
            join(parallel[s], {openings[s]});
            join(parallel[s], content(m, s));
            column_end = std::max(column_end, width_of(parallel[s]));
        }
        if (column_end > width) {
            // A measure wider than a line: each staff flows over as many
            // parallels as it needs; the continuation parallels repeat the
            // opening signs and carry no number.
            std::vector<std::vector<Line>> flowed(staves);
            std::size_t count = 0;
            for (std::size_t s = 0; s < staves; ++s) {
                Flow flow(width, {openings[s]});
                Line opening = s == 0 ? number : (number_width > 0 ? Line{blank_sign(number_width)} : Line());
                opening.push_back(openings[s]);
                flow.begin_line(opening);
                flow.place(columns[m][s].units);
                flowed[s] = flow.take();
                count = std::max(count, flowed[s].size());
            }
            for (std::size_t j = 0; j < count; ++j)
                for (std::size_t s = 0; s < staves; ++s)
                    lines.push_back(j < flowed[s].size() ? flowed[s][j] : Line{openings[s]});
            ++m;
            first_parallel = false;
            continue;
        }
        std::size_t next = m + 1;
        for (; next < columns.size(); ++next) {
            std::size_t column_width = 0;
            for (std::size_t s = 0; s < staves; ++s) column_width = std::max(column_width, width_of(content(next, s)));
            if (column_end + 1 + column_width > width) break;
            for (std::size_t s = 0; s < staves; ++s) {
                pad_to(parallel[s], column_end + 1);
                join(parallel[s], content(next, s));
            }
            column_end += 1 + column_width;
        }
        for (Line& line : parallel) lines.push_back(std::move(line));
        m = next;
        first_parallel = false;
    }
    return lines;
}

std::vector<Line> centred_lines(const Cells& text, const std::string& meaning, std::size_t width) {
    std::vector<Cells> words;
    Cells word;
    for (const char32_t cell : text) {
        if (cell == blank_cell) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += cell;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    std::vector<Cells> rows;
    Cells row;
    for (Cells& next : words) {
        while (next.size() > width) {
            if (!row.empty()) rows.push_back(std::move(row));
            row.clear();
            rows.push_back(next.substr(0, width));
            next.erase(0, width);
        }
        if (next.empty()) continue;
        if (!row.empty() && row.size() + 1 + next.size() > width) {
            rows.push_back(std::move(row));
            row.clear();
        }
        if (!row.empty()) row += blank_cell;
        row += next;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    std::vector<Line> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Line line;
        const std::size_t left = (width - rows[i].size()) / 2;
        if (left > 0) line.push_back(blank_sign(left));
        line.push_back({rows[i], i == 0 ? meaning : meaning + " (continued)"});
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string render_lines(const std::vector<Line>& lines, bool explanation) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Cells cells = cells_of(lines[i]);
        while (!cells.empty() && cells.back() == blank_cell) cells.pop_back();
        if (i > 0) text += '\n';
        text += to_utf8(cells);
        if (!explanation) continue;
        for (const Sign& sign : lines[i])
            if (!sign.meaning.empty()) text += "\n  " + to_utf8(sign.cells) + " " + sign.meaning;
    }
    return text;
}

}  // namespace notation::braille
