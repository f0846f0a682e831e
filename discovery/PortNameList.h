#pragma once

#include <algorithm>
#include <vector>

#include "platform/Collation.h"

namespace zelvor {

// Adds item at its place in case-insensitive order of nameOf(item), unless an
// item with that name in any case is already there: the first spelling read
// stays. Text order, not numeric: COM10 comes before COM3.
template <typename T, typename NameOf>
bool InsertByPortName(std::vector<T>& list, T item, NameOf nameOf) {
  const auto at = std::lower_bound(list.begin(), list.end(), item, [&](const T& a, const T& b) {
    return platform::CompareTextIgnoringCase(nameOf(a), nameOf(b)) < 0;
  });
  if (at != list.end() && platform::CompareTextIgnoringCase(nameOf(*at), nameOf(item)) == 0) {
    return false;
  }
  list.insert(at, std::move(item));
  return true;
}

}  // namespace zelvor
