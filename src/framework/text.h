#pragma once

#include <string>

std::wstring widen_text(const std::string& text, size_t capacity);
