#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/kit/pacer.h"

namespace kelmo {

namespace sort_steps {

// Items sorted between two pulses: a few milliseconds of work.
constexpr std::size_t Step = Pacer::Step;
constexpr int RadixBits = 8;

// std::sort of runs of Step items, then merged pairwise, a pulse between the steps: for a
// range whose keys no longer tell its items apart, or whose order no key tells.
template <typename It, typename Less = std::less<>>
void MergeInSteps(It first, It last, Pacer& pacer, const Less& less = Less()) {
  const auto n = static_cast<std::size_t>(last - first);
  const auto at = [first](std::size_t k) { return first + static_cast<std::ptrdiff_t>(k); };
  for (std::size_t from = 0; from < n; from += Step) {
    std::sort(at(from), at(std::min(n, from + Step)), less);
    pacer.Pulse();
  }
  for (std::size_t width = Step; width < n; width *= 2)
    for (std::size_t from = 0; from + width < n; from += 2 * width) {
      std::inplace_merge(at(from), at(from + width), at(std::min(n, from + 2 * width)), less);
      pacer.Pulse();
    }
}

// Sorts [first, last) whose keys agree above bit `shift + width`: spread in place over
// 2^width buckets by the key's bits from `shift` up (an American flag sort), each bucket
// then sorted on its own, by the next bits while it is large.
template <typename It, typename KeyOf>
void BucketSort(It first, It last, int shift, int width, Pacer& pacer, const KeyOf& keyOf) {
  constexpr std::size_t Small = 64;
  const auto n = static_cast<std::size_t>(last - first);
  if (n <= Small || (width <= 0 && n <= Step)) {
    std::sort(first, last);
    pacer.Did(n);
    return;
  }
  if (width <= 0) {
    MergeInSteps(first, last, pacer);
    return;
  }
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  const auto bucketOf = [&](const auto& item) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(keyOf(item)) >> shift) & mask);
  };
  std::size_t start[(1 << RadixBits) + 1] = {};
  const std::size_t buckets = std::size_t{1} << width;
  for (std::size_t k = 0; k < n; k += Step) {
    const It end = first + static_cast<std::ptrdiff_t>(std::min(n, k + Step));
    for (It item = first + static_cast<std::ptrdiff_t>(k); item != end; ++item) ++start[bucketOf(*item) + 1];
    pacer.Did(static_cast<std::size_t>(end - first) - k);
  }
  for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  std::size_t next[1 << RadixBits];
  std::copy(start, start + buckets, next);
  // Each step puts one item where it belongs, in whichever bucket that is.
  std::size_t steps = 0;
  for (std::size_t b = 0; b < buckets; ++b)
    while (next[b] < start[b + 1]) {
      if (++steps == Step) {
        pacer.Did(steps);
        steps = 0;
      }
      auto& item = first[static_cast<std::ptrdiff_t>(next[b])];
      const std::size_t home = bucketOf(item);
      if (home == b)
        ++next[b];
      else
        std::swap(item, first[static_cast<std::ptrdiff_t>(next[home]++)]);
    }
  pacer.Did(steps);
  const int below = std::max(0, shift - RadixBits);
  for (std::size_t b = 0; b < buckets; ++b)
    if (start[b + 1] - start[b] > 1)
      BucketSort(first + static_cast<std::ptrdiff_t>(start[b]), first + static_cast<std::ptrdiff_t>(start[b + 1]),
                 below, shift - below, pacer, keyOf);
}

}  // namespace sort_steps

// std::sort by `less` of a range of any size: a short one at once, its items counted, a
// long one in steps of a few milliseconds with a pulse between them.
template <typename It, typename Less = std::less<>>
void SortInSteps(It first, It last, Pacer& pacer, const Less& less = Less()) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n > Pacer::Step) {
    sort_steps::MergeInSteps(first, last, pacer, less);
    return;
  }
  std::sort(first, last, less);
  pacer.Did(n);
}

// std::unique and the repeats erased, sorted `items` counted as they are looked through.
template <typename T>
void EraseRepeats(std::vector<T>& items, Pacer& pacer) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    pacer.Did();
    if (kept == 0 || !(items[k] == items[kept - 1])) items[kept++] = items[k];
  }
  items.resize(kept);
}

// Sorts `items` as std::sort does, in steps of a few milliseconds with `pulse` (when set)
// called between them, so that Ctrl-C and the signals are looked at while millions of
// items are sorted. `keyOf` gives each item an unsigned number that orders as the items
// do (a < b gives keyOf(a) <= keyOf(b)): the items are first spread by its high bits.
template <typename T, typename KeyOf>
void SortWithPulses(std::vector<T>& items, void (*pulse)(), const KeyOf& keyOf) {
  Pacer pacer(pulse);
  std::uint64_t any = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    pacer.Did();
    any |= static_cast<std::uint64_t>(keyOf(items[k]));
  }
  // The buckets by the highest bits the keys use.
  int top = 0;
  while (top < 64 && (any >> top) != 0) ++top;
  const int shift = std::max(0, top - sort_steps::RadixBits);
  sort_steps::BucketSort(items.begin(), items.end(), shift, top - shift, pacer, keyOf);
}

}  // namespace kelmo
