// The page of tokencat serve: a filter editor over the catalogue's JSON API. Every text from the
// catalogue reaches the page through textContent, never as markup.
"use strict";

const $ = (id) => document.getElementById(id);
const LIMIT = 20;

async function api(path, params) {
  const query = new URLSearchParams(params).toString();
  const response = await fetch(`/api/${path}?${query}`);
  const body = await response.json();
  return { ok: response.ok, status: response.status, body };
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = text;
  return node;
}

// --- The token under the cursor ------------------------------------------------------------

const TOKEN = /[A-Za-z0-9_.\-]/;
const KEYWORDS = new Set(["and", "or", "not", "xor", "in", "contains", "matches", "eq", "ne",
                          "gt", "lt", "ge", "le", "true", "false"]);

function tokenAt(text, cursor) {
  let start = cursor;
  while (start > 0 && TOKEN.test(text[start - 1])) --start;
  let end = cursor;
  while (end < text.length && TOKEN.test(text[end])) ++end;
  return { start, end, text: text.slice(start, end) };
}

// A token that names a field or protocol: starts with a letter, is no keyword, and does not
// follow a comparison (there it is a value).
function isDesignator(text, token) {
  if (!/^[A-Za-z]/.test(token.text) || KEYWORDS.has(token.text.toLowerCase())) return false;
  const before = text.slice(0, token.start).trimEnd();
  return !/(==|!=|>=|<=|[<>~]|\b(eq|ne|gt|lt|ge|le|contains|matches))$/.test(before);
}

function designatorsOf(text) {
  const found = [];
  const pattern = /[A-Za-z0-9_.\-]+/g;
  let match;
  while ((match = pattern.exec(text))) {
    const token = { start: match.index, end: match.index + match[0].length, text: match[0] };
    if (isDesignator(text, token)) found.push(token);
  }
  return found;
}

// --- Completion ----------------------------------------------------------------------------

const filter = $("filter");
const list = $("completions");
let items = [];        // the choices shown: { text, element }
let selected = -1;
let asked = 0;         // answers to older requests are dropped

function closeCompletions() {
  list.hidden = true;
  list.replaceChildren();
  items = [];
  selected = -1;
  filter.setAttribute("aria-expanded", "false");
}

function select(index) {
  if (items.length === 0) return;
  selected = (index + items.length) % items.length;
  items.forEach((item, i) => item.element.setAttribute("aria-selected", String(i === selected)));
  items[selected].element.scrollIntoView({ block: "nearest" });
}

function accept(index) {
  const item = items[index];
  if (!item) return;
  const text = filter.value;
  const token = tokenAt(text, filter.selectionStart);
  filter.value = text.slice(0, token.start) + item.text + text.slice(token.end);
  const cursor = token.start + item.text.length;
  filter.setSelectionRange(cursor, cursor);
  closeCompletions();
  filter.focus();
  onFilterChanged();
}

function addChoice(text, name, count) {
  const row = element("li");
  row.setAttribute("role", "option");
  row.dataset.text = text;
  row.append(element("span", "designator", text));
  if (name) row.append(element("span", "name", name));
  if (count) row.append(element("span", "count", count));
  const index = items.length;
  row.addEventListener("mousedown", (event) => { event.preventDefault(); accept(index); });
  items.push({ text, element: row });
  list.append(row);
}

async function complete() {
  const text = filter.value;
  const token = tokenAt(text, filter.selectionStart);
  const ask = ++asked;
  if (!isDesignator(text, token) && token.text !== "") { closeCompletions(); return; }
  const [components, designators] = await Promise.all([
    api("components", { prefix: token.text, limit: LIMIT }),
    api("complete", { prefix: token.text, limit: LIMIT, fold: 1 }),
  ]);
  if (ask !== asked) return;
  list.replaceChildren();
  items = [];
  selected = -1;
  const shown = new Set();
  const nextLevel = components.ok ? components.body.components.filter(
      (c) => c.text !== token.text) : [];
  if (nextLevel.length) {
    list.append(element("li", "group", `Components (${components.body.total})`));
    for (const c of nextLevel) {
      shown.add(c.text);
      addChoice(c.text, c.designator ? "" : "", c.below ? `${c.below} below` : "");
    }
  }
  const matches = designators.ok ? designators.body.matches.filter(
      (m) => !shown.has(m.designator) && m.designator !== token.text) : [];
  if (matches.length) {
    list.append(element("li", "group", `Designators (${designators.body.total})`));
    for (const m of matches) addChoice(m.designator, m.display_name, m.kind);
  }
  list.hidden = items.length === 0;
  filter.setAttribute("aria-expanded", String(!list.hidden));
}

filter.addEventListener("keydown", (event) => {
  if (list.hidden) {
    if (event.key === "ArrowDown") { complete(); event.preventDefault(); }
    return;
  }
  if (event.key === "ArrowDown") { select(selected + 1); event.preventDefault(); }
  else if (event.key === "ArrowUp") { select(selected - 1); event.preventDefault(); }
  else if ((event.key === "Enter" || event.key === "Tab") && selected >= 0) {
    accept(selected); event.preventDefault();
  } else if (event.key === "Escape") { closeCompletions(); event.preventDefault(); }
});

let typing = 0;
function onFilterChanged() {
  clearTimeout(typing);
  typing = setTimeout(() => { checkTokens(); showTokenAtCursor(); }, 120);
}
filter.addEventListener("input", () => { complete(); onFilterChanged(); });
filter.addEventListener("click", showTokenAtCursor);
filter.addEventListener("keyup", (event) => {
  if (event.key === "ArrowLeft" || event.key === "ArrowRight" || event.key === "Home" ||
      event.key === "End") showTokenAtCursor();
});
filter.addEventListener("blur", () => setTimeout(closeCompletions, 100));

// --- Unknown tokens and their near matches -------------------------------------------------

let checked = 0;
async function checkTokens() {
  const ask = ++checked;
  const text = filter.value;
  const problems = [];
  for (const token of designatorsOf(text)) {
    const found = await api("token", { designator: token.text });
    if (!found.ok) problems.push({ token, suggestions: found.body.suggestions || [] });
  }
  if (ask !== checked) return;
  const box = $("problems");
  box.replaceChildren();
  filter.classList.toggle("invalid", problems.length > 0);
  for (const { token, suggestions } of problems) {
    const problem = element("span", "problem");
    problem.append(element("span", null, `Unknown: ${token.text}`));
    if (suggestions.length) problem.append(element("span", null, "did you mean"));
    for (const s of suggestions) {
      const button = element("button", null, s.designator);
      button.title = `${s.display_name ?? ""} (distance ${s.distance})`;
      button.addEventListener("click", () => {
        const now = filter.value;
        if (now.slice(token.start, token.end) !== token.text) return;
        filter.value = now.slice(0, token.start) + s.designator + now.slice(token.end);
        onFilterChanged();
      });
      problem.append(button);
    }
    box.append(problem);
  }
}

// --- The token's details -------------------------------------------------------------------

// Shows one token; quietly keeps what is shown when the cursor is on a token still being typed.
async function showToken(designator, quietly = false) {
  const found = await api("token", { designator });
  if (!found.ok && quietly) return;
  const details = $("details");
  details.replaceChildren();
  if (!found.ok) {
    details.append(element("p", "muted", found.body.error));
    return;
  }
  const token = found.body;
  details.append(element("h3", "designator", token.designator));
  const facts = element("dl");
  const fact = (name, value) => { facts.append(element("dt", null, name), element("dd", null, value)); };
  fact("Name", token.display_name ?? "(none)");
  fact("Kind", token.kind);
  fact("Format", token.format.replaceAll("_", " "));
  fact("Scope", token.scope ?? "(none)");
  if (token.fields !== undefined) fact("Fields", String(token.fields));
  details.append(facts);
  if (token.values) {
    const table = element("table", "values");
    const head = element("tr");
    head.append(element("th", null, "Value"), element("th", null, "Name"));
    table.append(head);
    for (const v of token.values) {
      const row = element("tr");
      row.append(element("td", "value", String(v.value)), element("td", null, v.name ?? ""));
      table.append(row);
    }
    details.append(element("h2", null, `Values (${token.values.length})`), table);
  }
}

let lastShown = null;
function showTokenAtCursor() {
  const text = filter.value;
  const token = tokenAt(text, filter.selectionStart);
  if (!isDesignator(text, token) || token.text === lastShown) return;
  lastShown = token.text;
  showToken(token.text, true);
}

// --- The protocol tree ---------------------------------------------------------------------

function treeNode(token, expandable) {
  const item = element("li");
  const node = element("div", "node");
  const twisty = element("span", "twisty", expandable ? "▸" : "");
  node.append(twisty, element("span", "designator", token.designator),
              element("span", "name", token.display_name ?? ""));
  item.append(node);
  let children = null;
  node.addEventListener("click", async () => {
    showToken(token.designator);
    if (!expandable) return;
    if (children) {
      children.hidden = !children.hidden;
      twisty.textContent = children.hidden ? "▸" : "▾";
      return;
    }
    children = element("ul");
    item.append(children);
    twisty.textContent = "▾";
    await moreFields(token.designator, children, 0);
  });
  return item;
}

async function moreFields(protocol, into, offset) {
  const page = await api("fields", { protocol, offset, limit: 100 });
  if (!page.ok) return;
  for (const field of page.body.matches) into.append(treeNode(field, false));
  const next = offset + page.body.matches.length;
  if (next < page.body.total) {
    const more = element("button", "more", `${page.body.total - next} more…`);
    more.addEventListener("click", async (event) => {
      event.stopPropagation();
      more.remove();
      await moreFields(protocol, into, next);
    });
    into.append(more);
  }
}

async function loadTree() {
  const protocols = await api("complete", { prefix: "", kind: "protocol", limit: 10000 });
  if (!protocols.ok) return;
  const tree = $("tree");
  for (const protocol of protocols.body.matches) tree.append(treeNode(protocol, true));
  $("status").textContent = `${protocols.body.total} protocols`;
}

// --- Search --------------------------------------------------------------------------------

let searched = 0;
let searchTimer = 0;
$("search").addEventListener("input", () => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(async () => {
    const ask = ++searched;
    const words = $("search").value;
    const results = $("results");
    if (words.trim() === "") { results.replaceChildren(); return; }
    const found = await api("search", { q: words, limit: 50 });
    if (ask !== searched) return;
    results.replaceChildren();
    if (!found.ok) { results.append(element("li", "muted", found.body.error)); return; }
    for (const token of found.body.matches) {
      const row = element("li");
      row.append(element("span", "designator", token.designator), document.createTextNode(" "),
                 element("span", "name", token.display_name ?? ""));
      row.addEventListener("click", () => showToken(token.designator));
      results.append(row);
    }
    if (found.body.matches.length === 0) results.append(element("li", "muted", "nothing found"));
  }, 100);
});

loadTree();
