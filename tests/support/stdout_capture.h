// Redirections of std::cout for tests of what a screen prints.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace dunmarrow::testing {

// Everything written to standard output, flushed or not.
class CoutCapture {
 public:
  CoutCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(saved_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* saved_;
};

// Standard output as a pipe reader sees it: bytes reach it only when the stream is flushed.
class PipeLikeCapture {
 public:
  PipeLikeCapture() : saved_(std::cout.rdbuf(&buffer_)) {}
  ~PipeLikeCapture() { std::cout.rdbuf(saved_); }
  PipeLikeCapture(const PipeLikeCapture&) = delete;
  PipeLikeCapture& operator=(const PipeLikeCapture&) = delete;
  const std::string& delivered() const { return buffer_.delivered; }

 private:
  struct Buffer : std::stringbuf {
    std::string delivered;
    int sync() override {
      delivered += str();
      str("");
      return 0;
    }
  };
  Buffer buffer_;
  std::streambuf* saved_;
};

}  // namespace dunmarrow::testing
