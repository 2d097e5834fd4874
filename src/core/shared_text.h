// A string value that is shared instead of copied when it is only passed on:
// the registers, the cells' string accumulators and the STRING variables.
//
// A holder points at a counted block and keeps its own length. Copying a
// holder shares the block. The bytes below a holder's length never change
// while the block is shared, so a holder whose length is the block's used
// length may append in place: the others keep their shorter length and
// never see the new bytes. Any other change first makes the block the
// holder's own. Single-threaded: the counts are plain integers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Longest string the language holds (16-bit lengths of the item formats).
constexpr size_t kMaxString = 32767;

class SharedText {
  struct Block {
    std::string bytes;   // bytes.size() is the used length
    uint32_t refs = 1;
  };

 public:
  // Hands out the holder's own block as a std::string cut to the holder's
  // length; the holder takes the string's length back when the handle goes.
  class Editor {
   public:
    explicit Editor(SharedText& t) : t_(t), s_(t.Own()) {}
    ~Editor() { t_.n_ = s_.size(); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    operator std::string&() { return s_; }
    std::string& operator*() { return s_; }
    std::string* operator->() { return &s_; }

   private:
    SharedText& t_;
    std::string& s_;
  };

  SharedText() = default;
  explicit SharedText(std::string_view v) { assign(v); }
  SharedText(const SharedText& o) : b_(o.n_ ? o.b_ : nullptr), n_(o.n_) {
    if (b_) ++b_->refs;
  }
  SharedText(SharedText&& o) noexcept : b_(o.b_), n_(o.n_) {
    o.b_ = nullptr;
    o.n_ = 0;
  }
  ~SharedText() { Release(); }

  SharedText& operator=(const SharedText& o) {
    if (o.n_ == 0) {
      clear();
    } else {
      if (b_ != o.b_) {
        ++o.b_->refs;
        Release();
        b_ = o.b_;
      }
      n_ = o.n_;
    }
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    swap(o);
    return *this;
  }
  SharedText& operator=(std::string_view v) { return assign(v); }
  SharedText& operator=(const std::string& v) { return assign(std::string_view(v)); }
  SharedText& operator=(const char* v) { return assign(std::string_view(v)); }

  // ---- reading -----------------------------------------------------------
  size_t size() const { return n_; }
  size_t length() const { return n_; }
  bool empty() const { return n_ == 0; }
  const char* data() const { return b_ ? b_->bytes.data() : ""; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + n_; }
  char operator[](size_t i) const { return i < n_ ? b_->bytes[i] : '\0'; }
  char front() const { return b_->bytes[0]; }
  char back() const { return b_->bytes[n_ - 1]; }
  std::string_view view() const { return std::string_view(data(), n_); }
  operator std::string_view() const { return view(); }
  // A copy of the text.
  std::string str() const { return std::string(data(), n_); }
  std::string substr(size_t pos, size_t n = std::string::npos) const {
    return std::string(view().substr(pos, n));
  }
  size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  int compare(std::string_view s) const { return view().compare(s); }
  bool SharesWith(const SharedText& o) const { return b_ && b_ == o.b_; }
  bool IsShared() const { return b_ && b_->refs > 1; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.n_ == b.n_ && (a.b_ == b.b_ || a.view() == b.view());
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }

  // ---- changing ------------------------------------------------------------
  // Keeps an own block for the next text; a shared one is let go.
  void clear() {
    if (!b_) return;
    if (b_->refs == 1) {
      b_->bytes.clear();
    } else {
      --b_->refs;
      b_ = nullptr;
    }
    n_ = 0;
  }
  SharedText& assign(std::string_view v) {
    if (b_ && b_->refs == 1) {
      b_->bytes.assign(v.data(), v.size());
    } else if (!v.empty()) {
      Block* nb = NewBlock();
      nb->bytes.assign(v.data(), v.size());
      Release();
      b_ = nb;
    } else {
      clear();
      return *this;
    }
    n_ = v.size();
    return *this;
  }
  SharedText& assign(const char* p, size_t n) { return assign(std::string_view(p, n)); }
  SharedText& assign(size_t n, char c) {
    Own().assign(n, c);
    n_ = n;
    return *this;
  }
  SharedText& append(std::string_view v) {
    if (v.empty()) return *this;
    ForAppend(v.size()).append(v.data(), v.size());
    n_ += v.size();
    return *this;
  }
  SharedText& append(size_t n, char c) {
    if (n == 0) return *this;
    ForAppend(n).append(n, c);
    n_ += n;
    return *this;
  }
  SharedText& operator+=(std::string_view v) { return append(v); }
  SharedText& operator+=(const std::string& v) { return append(std::string_view(v)); }
  // Appended to an empty holder, a holder's text is shared, not copied: the
  // next append may then extend the shared block in place.
  SharedText& append(const SharedText& v) {
    if (n_ == 0) return *this = v;
    return append(v.view());
  }
  SharedText& operator+=(const SharedText& v) { return append(v); }
  SharedText& operator+=(const char* v) { return append(std::string_view(v)); }
  SharedText& operator+=(char c) {
    push_back(c);
    return *this;
  }
  void push_back(char c) {
    ForAppend(1).push_back(c);
    ++n_;
  }
  // Cutting only shortens the holder's length (the bytes below stay);
  // growing fills with nul bytes like std::string.
  void resize(size_t n) {
    if (n <= n_) {
      if (n == 0) {
        clear();
      } else {
        if (b_->refs == 1) b_->bytes.resize(n);
        n_ = n;
      }
    } else {
      append(n - n_, '\0');
    }
  }
  void swap(SharedText& o) noexcept {
    std::swap(b_, o.b_);
    std::swap(n_, o.n_);
  }
  Editor Edit() { return Editor(*this); }
  // Takes the bytes of `s` as the holder's text; `s` is left with a former
  // buffer of the holder (any text) or an empty one, so that a result buffer
  // that is swapped in each time keeps its capacity.
  void TakeText(std::string& s) {
    if (b_ && b_->refs == 1) {
      b_->bytes.swap(s);
    } else {
      Block* nb = NewBlock();
      nb->bytes.swap(s);
      Release();
      b_ = nb;
    }
    n_ = b_->bytes.size();
  }

 private:
  // Blocks let go are kept for the next ones: a value that is read, shared
  // and replaced over and over (a line read per pass) allocates nothing.
  // (None under the address sanitizer, which then sees every block's end.)
  struct Spares {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kMax = 0;
#else
    static constexpr int kMax = 8;
#endif
    static constexpr size_t kMaxCapacity = 4096;
    Block* list[kMax > 0 ? kMax : 1] = {};
    int count = 0;
  };
  // Trivially destroyed, so holders in static storage may still give their
  // blocks back at exit.
  static Spares spares_;
  static Spares& SpareBlocks() { return spares_; }
  static Block* NewBlock() {
    Spares& sp = SpareBlocks();
    if (sp.count == 0) return new Block;
    Block* b = sp.list[--sp.count];
    b->refs = 1;
    return b;
  }
  static void FreeBlock(Block* b) {
    Spares& sp = SpareBlocks();
    if (sp.count < Spares::kMax && b->bytes.capacity() <= Spares::kMaxCapacity) {
      b->bytes.clear();
      sp.list[sp.count++] = b;
    } else {
      delete b;
    }
  }
  void Release() {
    if (b_ && --b_->refs == 0) FreeBlock(b_);
    b_ = nullptr;
  }
  // The holder's own block cut to its length.
  std::string& Own() {
    if (!b_) {
      b_ = NewBlock();
    } else if (b_->refs > 1) {
      Block* nb = NewBlock();
      nb->bytes.assign(b_->bytes.data(), n_);
      --b_->refs;
      b_ = nb;
    } else if (b_->bytes.size() != n_) {
      b_->bytes.resize(n_);
    }
    return b_->bytes;
  }
  // The block to append `more` bytes to: the shared one itself when nobody
  // has appended beyond this holder's length.
  std::string& ForAppend(size_t more) {
    if (b_ && b_->bytes.size() == n_) return b_->bytes;
    if (b_ && b_->refs > 1) {
      // Room for growth, so that repeated appends stay amortised.
      Block* nb = NewBlock();
      nb->bytes.reserve(n_ + more < 2 * n_ ? 2 * n_ : n_ + more);
      nb->bytes.append(b_->bytes.data(), n_);
      --b_->refs;
      b_ = nb;
      return b_->bytes;
    }
    return Own();
  }

  Block* b_ = nullptr;
  size_t n_ = 0;
};

inline constinit SharedText::Spares SharedText::spares_{};

inline void swap(SharedText& a, SharedText& b) noexcept { a.swap(b); }
