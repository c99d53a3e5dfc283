/*
 * Default construction takes each member's initial value from the class definition.
 */
#include "online/SearchParameters.h"

SearchParameters::SearchParameters() = default;
