/*
 * Makes this program the English edition by returning english from edition().
 */
#include "lang/catalog.h"

const lang::Catalog& lang::edition() { return english; }
