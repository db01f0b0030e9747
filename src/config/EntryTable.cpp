#include "EntryTable.h"
