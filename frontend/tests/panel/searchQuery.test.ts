import { describe, expect, it } from 'vitest';
import { asFilter, searchWords, takeFilters } from '../../src/panel/searchQuery';

describe('asFilter', () => {
  it.each([
    ['app:Code', 'app', 'Code'],
    ['APP:x', 'app', 'x'],
    ['is:Pinned', 'pinned', 'pinned'],
    ['is:secret', 'secret', 'secret'],
    ['type:text', 'text', 'text'],
    ['type:IMAGE', 'image', 'image'],
    ['after:today', 'after', 'today'],
    ['before:7d', 'before', '7d'],
    ['after:2024-05-01', 'after', '2024-05-01'],
  ])('%s is a filter', (token, kind, value) => {
    expect(asFilter(token)).toEqual({ kind, value, token });
  });

  it.each(['app:', ':x', 'is:pinnedx', 'foo:bar', 'type:video', 'after:soon', 'after:2024-13-01', 'before:-1d', 'plain'])(
    '%s is a word',
    (token) => {
      expect(asFilter(token)).toBeNull();
    },
  );
});

describe('takeFilters', () => {
  it.each([
    ['app:x is:pinned foo', ['app:x', 'is:pinned'], 'foo'],
    ['app:x', [], 'app:x'], // still being typed
    ['foo is:secret bar', ['is:secret'], 'foo  bar'],
    ['foo:bar baz', [], 'foo:bar baz'],
    ['/a app:x b/ ', [], '/a app:x b/ '], // inside a pattern
  ])('%j gives chips %j and leaves %j', (text, filters, rest) => {
    expect(takeFilters(text)).toEqual({ filters, rest });
  });
});

describe('searchWords', () => {
  it.each([
    ['app:x fix is:pinned', 'fix'],
    ['/fo+ bar/ word', 'word'],
    ['a /b/ c', 'a c'],
    ['/usr/bin', '/usr/bin'],
    ['foo:bar', 'foo:bar'],
  ])('%j highlights %j', (query, words) => {
    expect(searchWords(query)).toBe(words);
  });
});
