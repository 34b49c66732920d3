#pragma once

#include <QString>

#include <array>

namespace sharpline {

// The tags of the three history boxes. Each snapshot goes to the first box tagged "free", which
// becomes "occupied" while the box after it (the first after the last) becomes "free": after the
// first snapshot exactly one "free" marker walks round, pointing at the oldest snapshot.
class FocusHistoryRing {
  public:
    static constexpr int kBoxes = 3;

    // Index of the box the next snapshot goes to, with the tags moved on; -1 when none is free.
    int take();
    const QString& tag(int box) const { return tags_[static_cast<std::size_t>(box)]; }

  private:
    std::array<QString, kBoxes> tags_ = {QStringLiteral("free"), QStringLiteral("free"),
                                         QStringLiteral("free")};
};

}  // namespace sharpline
