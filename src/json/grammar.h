// The JSON reader's one grammar, for a reader that brings its own handler: the contract first,
// then the rules that every such reader instantiates. Each header below includes only what lies
// beneath it, so each also compiles on its own.
#pragma once

#include "json/grammar_contract.h"  // IWYU pragma: export
#include "json/grammar_impl.h"      // IWYU pragma: export
