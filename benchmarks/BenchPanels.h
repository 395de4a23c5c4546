#pragma once

#include <string>

#include "zandrel/CountingPanel.h"
#include "zandrel/ItemList.h"
#include "zandrel/Panel.h"

namespace zandrel::benchmarks {

/// Keeps every item in a compact list, as a list box does.
class KeepPanel final : public Panel {
public:
    explicit KeepPanel(std::string bound) : m_bound(std::move(bound)) {}
    std::string BoundText() const override { return m_bound; }
    void AppendItem(std::string_view text) override { items.Append(text); }
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}
    ItemList items;

private:
    std::string m_bound;
};

}  // namespace zandrel::benchmarks
