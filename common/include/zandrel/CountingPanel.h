#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "zandrel/Panel.h"

namespace zandrel {

/// Thrown out of a search by a panel whose owner asked it to stop.
struct SearchStopped {};

/// A panel that counts the items a search lists and keeps none: for the
/// search's own cost, and for counting its appends.
class CountingPanel final : public Panel {
public:
    /// stopAsked, where given, is asked at every item: true stops the search
    /// (SearchStopped), so a long search can be cancelled within moments.
    explicit CountingPanel(std::string boundText, std::function<bool()> stopAsked = {})
        : m_boundText(std::move(boundText)), m_stopAsked(std::move(stopAsked)) {}
    std::string BoundText() const override { return m_boundText; }
    void AppendItem(std::string_view) override {
        ++appends;
        if (m_stopAsked && m_stopAsked()) throw SearchStopped{};
    }
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}

    std::uint64_t appends = 0;  ///< items listed

private:
    std::string m_boundText;
    std::function<bool()> m_stopAsked;
};

}  // namespace zandrel
