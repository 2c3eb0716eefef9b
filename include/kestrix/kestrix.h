// Everything a host compiles against.
#pragma once

#include <kestrix/version.h>
#include <kestrix/base.h>
#include <kestrix/xml.h>
#include <kestrix/titleblock.h>
#include <kestrix/lists.h>
#include <kestrix/folio.h>
#include <kestrix/selection.h>
#include <bcnuvo/bcnuvo.h>
