/*
 * Turns each given string into a key distinct from all earlier ones, compared after Windows-1252
 * lowercasing; a clash appends a counter zero-padded to six digits, and Clear forgets every key.
 */
#include "ftp/CUniqueKey.h"

#include <cstdio>

#include "common/Windows1252.h"

std::string CUniqueKey::FoldKey(const std::string& key) {
  return LowerWindows1252(key);
}

std::string CUniqueKey::UniqueKey(const std::string& str) {
  std::string key = str;
  // With "A" already held, "a" folds to a clash, so "a000001" is tried next, then "a000002", until
  // one folds to something new.
  for (long counter = 1;; ++counter) {
    if (folded_.insert(FoldKey(key)).second) break;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%06ld", counter);
    key = str;
    key.append(suffix);
  }
  keys_.push_back(key);
  return key;
}

void CUniqueKey::Clear() {
  keys_.clear();
  folded_.clear();
}
