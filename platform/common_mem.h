// Tagged memory and small text helpers of the platform utility library.
// Heap blocks of the daemon come from here so that leaks can be attributed.
#pragma once

#include <stddef.h>

#define COMMON_MEM_CLASS 4

// Memory is not cleared; null means failure.
void *Common_Malloc(size_t size, int memClass, const char *func, int line);
void Common_Free(void *block, int memClass, const char *func, int line);
// Tagged copy of a text (null for a null text or on failure); release with Common_Free.
char *Common_StrDup(const char *text, const char *func, int line);
// Comparisons give 0 when equal; a null text sorts before any other text.
int Common_StrCmp(const char *a, const char *b);
int Common_StrnCmp(const char *a, const char *b, size_t n);
// Copies at most size-1 characters and always terminates (size > 0).
char *Common_Strncpy(char *dst, const char *src, size_t size);

// Blocks still allocated through Common_Malloc (for leak checks in tests).
long Common_MemOutstanding(void);

#define COMMON_MALLOC(size) Common_Malloc((size), COMMON_MEM_CLASS, __func__, __LINE__)
#define COMMON_FREE(block) Common_Free((block), COMMON_MEM_CLASS, __func__, __LINE__)
#define COMMON_STRDUP(text) Common_StrDup((text), __func__, __LINE__)
