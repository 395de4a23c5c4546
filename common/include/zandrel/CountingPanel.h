#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zandrel/Panel.h"

namespace zandrel {

/// A panel that counts the items a search lists and keeps none: for the
/// search's own cost, and for counting its appends.
class CountingPanel final : public Panel {
public:
    explicit CountingPanel(std::string boundText) : m_boundText(std::move(boundText)) {}
    std::string BoundText() const override { return m_boundText; }
    void AppendItem(std::string_view) override { ++appends; }
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}

    std::uint64_t appends = 0;  ///< items listed

private:
    std::string m_boundText;
};

}  // namespace zandrel
