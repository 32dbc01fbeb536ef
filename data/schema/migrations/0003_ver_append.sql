-- The handshake appends the version row when the table has lost it, so the
-- client may insert into ver as well as read and update it.
GRANT INSERT ON public.ver TO melvix_user;
