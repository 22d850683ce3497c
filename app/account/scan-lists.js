// The content scanner's built-in lists. A curated setting: change the entries here,
// keep their kinds. Terms are plain letters; a trailing "*" also takes the usual
// endings. Words ordinary in Scripture and sermons (hell, damnation, harlot) are left
// out on purpose; "ass" is only warned about, since older translations use it.

// High-severity profanity, sexual terms, slurs and terms of child sexual abuse.
export const BLOCK_WORDS = Object.freeze([
  'fuck*', 'motherfuck*', 'fuk*', 'cunt*', 'shit*', 'bullshit', 'bitch*', 'bastard*', 'cocksucker*', 'dickhead*',
  'asshole*', 'arsehole*', 'twat*', 'wanker*', 'jizz*', 'cumshot*', 'blowjob*', 'handjob*', 'dildo*', 'porn*',
  'pornographic', 'pornhub', 'hentai', 'milf*', 'gangbang*', 'cumslut*', 'slut*', 'whore*', 'nigger*', 'nigga*',
  'faggot*', 'fag', 'dyke', 'kike*', 'spic', 'gook*', 'wetback*', 'tranny', 'retard', 'coon',
  'paedo*', 'pedo*', 'pedophil*', 'paedophil*', 'lolicon', 'jailbait',
]);

// Seven about child sexual abuse and one urging self-harm.
export const BLOCK_PHRASES = Object.freeze([
  'child porn*', 'kiddie porn*', 'child sexual abuse material', 'underage sex*', 'preteen sex*', 'sex with child*',
  'nude child*', 'kill yourself',
]);

// Borderline terms that are legitimate in some sermons.
export const WARN_WORDS = Object.freeze([
  'sex*', 'sexual*', 'sexy', 'orgasm*', 'masturbat*', 'erotic*', 'nude*', 'naked', 'rape*', 'rapist*', 'molest*',
  'incest*', 'abuse*', 'abusive', 'suicid*', 'selfharm', 'overdose*', 'damn*', 'crap*', 'piss*', 'ass', 'arse',
  'bloody', 'sucks', 'screw*', 'hooker*', 'prostitut*',
]);

// Spam and adult-content phrases.
export const WARN_PHRASES = Object.freeze([
  'online casino*', 'free money', 'adult content', 'hot singles', 'click here',
]);

// Links to these and their sub-domains are never flagged: Bible reading and study
// sites, the video sites' domains, an encyclopaedia and Christian teaching sites.
export const TRUSTED_DOMAINS = Object.freeze([
  'biblegateway.com', 'biblehub.com', 'bible.com', 'blueletterbible.org', 'esv.org', 'biblestudytools.com',
  'netbible.org', 'youtube.com', 'youtu.be', 'vimeo.com', 'wikipedia.org', 'thegospelcoalition.org', 'ligonier.org',
]);

// Link-shortening services: such a link hides where it goes.
export const SHORTENERS = Object.freeze([
  'bit.ly', 'tinyurl.com', 't.co', 'goo.gl', 'ow.ly', 'is.gd', 'buff.ly', 'rebrand.ly', 'cutt.ly', 'shorturl.at', 'tiny.cc',
]);

// Domain endings much used for abuse.
export const ABUSE_ENDINGS = Object.freeze(['zip', 'mov', 'xyz', 'top', 'click', 'link', 'work', 'gq', 'tk', 'ml', 'cf']);

// Endings a bare address may have, for the link finder.
export const LINK_ENDINGS = Object.freeze([
  'com', 'org', 'net', 'edu', 'gov', 'io', 'me', 'gg', 'ly', 'co', 'app', 'info', 'biz', 'xyz', 'tv', 'uk', 'ca', 'au',
  'church', 'online', 'link', 'site', 'live', 'page', 'chat', 'zip', 'top', 'click',
]);
