#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace vesk {

// Zeroes the characters of `s` from `from` up to its capacity, through a volatile pointer so
// that the compiler keeps the stores: typed text may be a password.
template <typename Char>
void ScrubFrom(std::basic_string<Char>& s, size_t from) {
  const size_t size = s.size();
  s.resize(s.capacity());
  volatile Char* p = s.data();
  for (size_t i = from; i < s.size(); ++i) p[i] = Char();
  s.resize(from < size ? from : size);
}

// Overwrites the whole buffer of `s` and empties it.
template <typename Char>
void Scrub(std::basic_string<Char>& s) {
  ScrubFrom(s, 0);
}

// Scrubs `s` when the scope ends, on every way out.
template <typename Char>
class ScrubOnExit {
 public:
  explicit ScrubOnExit(std::basic_string<Char>& s) : s_(s) {}
  ScrubOnExit(const ScrubOnExit&) = delete;
  ScrubOnExit& operator=(const ScrubOnExit&) = delete;
  ~ScrubOnExit() { Scrub(s_); }

 private:
  std::basic_string<Char>& s_;
};

// Removes the first `n` characters of `s` without leaving their bytes behind its end.
template <typename Char>
void EraseFront(std::basic_string<Char>& s, size_t n) {
  s.erase(0, n);
  ScrubFrom(s, s.size());
}

// Makes room for `need` characters; a buffer that has to be replaced is overwritten first.
template <typename Char>
void ReserveScrubbed(std::basic_string<Char>& s, size_t need) {
  if (need <= s.capacity()) return;
  std::basic_string<Char> grown;
  grown.reserve(std::max(2 * s.capacity(), need));
  grown = s;
  Scrub(s);
  s.swap(grown);
}

}  // namespace vesk
