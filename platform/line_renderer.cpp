#include "platform/line_renderer.h"

#include <algorithm>

namespace orbi {

void LineRenderer::finishRow(const TextScreen& screen, int row) {
    const std::size_t i = index(row);
    if (!written_[i]) return;
    written_[i] = false;
    fresh_[i].reset();
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text == shown_[i]) return;
    shown_[i] = text;
    if (!text.empty()) sink_(text);
}

void LineRenderer::writingCell(const TextScreen& screen, int row, int column, std::uint8_t ch) {
    const std::uint8_t old = screen.cell(row, column).ch;
    if (old == ch) return;
    const std::size_t i = index(row);
    const auto cell = static_cast<std::size_t>(column - 1);
    // A character written since the row was last handed on, about to be written over, hands
    // the row on as it stands; a row being cleared then is so only once. A character that
    // was handed on already is simply replaced: the row is being written again.
    if (fresh_[i][cell]) finishRow(screen, row);
    written_[i] = true;
    if (ch != ' ') fresh_[i].set(cell);
}

void LineRenderer::scrolling(const TextScreen& screen) {
    for (int row = 1; row <= TextScreen::kRows; ++row) finishRow(screen, row);
    std::rotate(shown_.begin(), shown_.begin() + 1, shown_.end());
    shown_.back().clear();
    written_.fill(false);
    for (auto& cells : fresh_) cells.reset();
}

void LineRenderer::clearing(const TextScreen& screen) {
    for (int row = 1; row <= TextScreen::kRows; ++row) finishRow(screen, row);
    for (auto& text : shown_) text.clear();
    written_.fill(false);
    for (auto& cells : fresh_) cells.reset();
}

}  // namespace orbi
