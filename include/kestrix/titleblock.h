// Kestrix titleblock records.
#pragma once

#include <kestrix/base.h>
#include <kestrix/xml.h>
