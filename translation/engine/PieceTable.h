#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace teochew::engine {

// A piece of the source translated whole once: where its translation lies in the output, how
// often the piece occurs, how much its translation grew on the way, and where its size changes
// were taken down.
struct PieceResult {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t uses = 1;
  std::size_t growth = 0;
  std::size_t changes = 0, changesEnd = 0;
};

// The distinct pieces of one text, in one open-addressing table (a table of nodes would cost an
// allocation and a pointer to follow per piece).
class PieceTable {
 public:
  PieceTable() { Resize(16); }

  // The record of `piece`, and whether it is new (then filled with `fresh`).
  std::pair<PieceResult*, bool> Insert(std::string_view piece, const PieceResult& fresh) {
    if (4 * (count_ + 1) > 3 * slots_.size()) Resize(slots_.size() * 2);
    for (std::size_t i = Home(piece);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.piece.data() == nullptr) {
        slot = Slot{piece, fresh};
        ++count_;
        return {&slot.result, true};
      }
      if (slot.piece == piece) return {&slot.result, false};
    }
  }

  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_)
      if (slot.piece.data() != nullptr) visit(slot.piece, slot.result);
  }

 private:
  struct Slot {
    std::string_view piece;  // no data: the slot is free (pieces are never empty)
    PieceResult result{};
  };

  std::size_t Home(std::string_view piece) const { return std::hash<std::string_view>{}(piece) & mask_; }

  void Resize(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    for (const Slot& slot : old) {
      if (slot.piece.data() == nullptr) continue;
      std::size_t i = Home(slot.piece);
      while (slots_[i].piece.data() != nullptr) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace teochew::engine
