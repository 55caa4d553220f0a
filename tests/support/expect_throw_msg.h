// EXPECT_THROW_MSG: the statement throws the given type with exactly the given message.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The do-while(false) makes the macro act as a single statement before its semicolon. The message
// must match exactly, since it is compared as std::string. An exception of another type is not
// caught here and propagates out of the macro, and no throw at all fails the caught check.
#define EXPECT_THROW_MSG(statement, exception_type, expected_message)                 \
  do {                                                                                \
    bool dunmarrow_caught = false;                                                    \
    try {                                                                             \
      statement;                                                                      \
    } catch (const exception_type& dunmarrow_error) {                                 \
      dunmarrow_caught = true;                                                        \
      EXPECT_EQ(std::string(dunmarrow_error.what()), std::string(expected_message));  \
    }                                                                                 \
    EXPECT_TRUE(dunmarrow_caught) << "expected " #exception_type " from " #statement; \
  } while (false)
