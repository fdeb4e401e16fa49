#pragma once

// All that the header of a value type or an enumeration needs. See docs/values.md.

#include <zav/core/Exception.h>
#include <zav/core/Hash.h>
#include <zav/core/Layout.h>
#include <zav/core/Macros.h>
#include <zav/value/AttrLogForm.h>
#include <zav/value/Enum.h>
#include <zav/value/Equality.h>
#include <zav/value/Model.h>
#include <zav/value/Number.h>
#include <zav/value/StringForm.h>
