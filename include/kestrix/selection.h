// Kestrix selection records.
#pragma once

#include <kestrix/base.h>
#include <kestrix/xml.h>
