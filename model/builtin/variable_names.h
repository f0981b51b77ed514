// The built-in model's variables by name: the element of a named parameter or auxiliary
// variable, and the name of a W element. Tables that name their members by patterns
// resolve them once, through a NameResolver that keeps the first name it could not find.
#pragma once

#include <string>

// The W element of the auxiliary variable name, or -1.
int wElementNamed(const std::string& name);

// The DP element of the parameter name, or -1.
int dpElementNamed(const std::string& name);

// The X element of the state name (also the F element of its derivative), or -1.
int xElementNamed(const std::string& name);

// The name of W element (the variable table's text), or "" outside the table.
const char* wName(int element);

// Resolves names for a table; a missing name gives element 0 (so that no index leaves its
// vector) and is kept in firstMissing for the start-up check.
struct NameResolver {
  std::string firstMissing;
  int w(const std::string& name);
  int dp(const std::string& name);
  int x(const std::string& name);
};

// 0 when the resolver found every name; else prints "Variable table: no variable NAME
// (OWNER)." and returns 1.
int reportMissingName(const NameResolver& resolver, const char* owner);
