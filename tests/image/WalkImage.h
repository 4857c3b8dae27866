// A built image attached to a parser, for the directory walk tests.
#pragma once

#include <vector>

#include "PeBuilder.h"
#include "format/PeParser.h"

struct WalkImage {
  explicit WalkImage(const PeSpec& spec) : WalkImage(BuildPe(spec), spec.kind) {}
  WalkImage(std::vector<uint8_t> b, int k) : bytes(std::move(b)), kind(k) {
    parser.Attach(kind, bytes.data(), bytes.size());
  }
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};
